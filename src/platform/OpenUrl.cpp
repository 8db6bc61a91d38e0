#include "platform/OpenUrl.h"

#include "platform/ChildStart.h"
#include "platform/Log.h"

namespace morvanex::platform {

bool openUrl(const QUrl& url) {
    // An address without a scheme could read as an option or a file name of xdg-open's.
    if (!url.isValid() || url.scheme().isEmpty()) {
        qCWarning(log::platform) << "Not opening" << url.toString() << "- it is no full address";
        return false;
    }
    QString error;
    if (!startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)}, error)) {
        qCWarning(log::platform).noquote() << "Could not open" << url.toString() << ":" << error;
        return false;
    }
    return true;
}

} // namespace morvanex::platform
