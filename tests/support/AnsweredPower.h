#pragma once

#include "platform/linux/LogindPowerAssertion.h"

#include <QString>
#include <functional>
#include <utility>

namespace morvanex::test {

// A stand-in for asking the login manager that answers at once, inside the request: `take`
// gives the assertion, or an empty token for a refusal.
inline auto
answeredAtOnce(std::function<platform::HeldToken(bool keepDisplayOn, const QString&)> take) {
    return [take = std::move(take)](bool keepDisplayOn, const QString& name, QObject*,
                                    platform::PowerAssertions::Created done) {
        platform::HeldToken token = take(keepDisplayOn, name);
        const bool taken = bool(token);
        done(std::move(token), taken ? QString() : QStringLiteral("the stand-in refused"));
    };
}

} // namespace morvanex::test
