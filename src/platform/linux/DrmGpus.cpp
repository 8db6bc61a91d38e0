/*
 * Finds the DRM cards in sysfs whose device has a render node and reports their fixed facts along
 * with current counters. DrmGpuReader keeps each card's facts and rebuilds them only when the
 * listing from listDeviceFolder, names with inodes, differs from the one stored in listed_. Every
 * read then checks each card's runtime power state, and only for cards that are not suspended
 * reads busy percent, VRAM use and the first idle-residency file that yields a number. readDrmGpus
 * uses a fresh reader, so it always does the full lookup.
 */
#include "platform/linux/DrmGpus.h"

#include "platform/ParseNumber.h"
#include "platform/linux/DeviceFolder.h"
#include "platform/linux/ProcFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace morvanex::platform {
namespace {

// Empty whenever procfiles::readInteger gives nothing for the path.
std::optional<double> number(const QString& path) {
    const auto value = procfiles::readInteger(path);
    return value ? std::optional(double(*value)) : std::nullopt;
}

QString line(const QString& path) {
    const auto text = procfiles::readLine(path);
    return text ? QString::fromUtf8(*text).trimmed() : QString();
}

// Any folder named renderD* under the device's drm folder counts as a render node.
bool hasRenderNode(const QString& device) {
    return !QDir(device + QStringLiteral("/drm"))
                .entryList({QStringLiteral("renderD*")}, QDir::Dirs | QDir::NoDotAndDotDot)
                .isEmpty();
}

} // namespace

std::vector<DrmGpu> readDrmGpus(const Roots& roots) {
    return DrmGpuReader(roots).read();
}

DrmGpuReader::DrmGpuReader(Roots roots) : roots_(std::move(roots)) {}

std::vector<DrmGpu> DrmGpuReader::read() {
    // The anchors keep connector entries such as "card0-DP-1" out; only bare "cardN" names match.
    static const QRegularExpression cardName(QStringLiteral("^card([0-9]+)$"));
    const QString base = roots_.sys + QStringLiteral("/class/drm");
    // Listed on every read: a card that went or came lets go of the files kept for it.
    std::map<QString, std::uint64_t> listing = listDeviceFolder(base);
    // The first read has no stored listing, so it always builds the card list.
    if (!listed_ || listing != *listed_) {
        std::vector<std::pair<int, Card>> found;
        for (const auto& [entry, inode] : listing) {
            const auto match = cardName.match(entry);
            const auto cardNumber =
                match.hasMatch() ? parseInteger<int>(match.captured(1).toLatin1()) : std::nullopt;
            if (!cardNumber)
                continue;
            Card card;
            card.folder = base + QLatin1Char('/') + entry;
            card.device = card.folder + QStringLiteral("/device");
            if (!QFileInfo(card.device).isDir() || !hasRenderNode(card.device))
                continue;
            DrmGpu& facts = card.facts;
            facts.card = entry;
            // The canonical path follows the symlink, so it names the device itself rather than
            // the card entry.
            facts.devicePath = QFileInfo(card.device).canonicalFilePath();
            if (const auto uevent = procfiles::read(card.device + QStringLiteral("/uevent"))) {
                for (const QByteArray& field : uevent->split('\n')) {
                    // "DRIVER=" and "PCI_ID=" are both seven characters, which is why mid(7) works
                    // for both; "PCI_ID=1002:73bf" gives "1002:73BF".
                    if (field.startsWith("DRIVER="))
                        facts.driver = QString::fromUtf8(field.mid(7)).trimmed();
                    else if (field.startsWith("PCI_ID="))
                        facts.pciId = QString::fromUtf8(field.mid(7)).trimmed().toUpper();
                }
            }
            facts.productName =
                line(card.device + QStringLiteral("/product_name")); // never wakes it
            found.emplace_back(*cardNumber, std::move(card));
        }
        // Sorted by the parsed number because the listing is ordered as strings, in which "card10"
        // comes before "card2".
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        cards_.clear();
        for (auto& [_, card] : found)
            cards_.push_back(std::move(card));
        listed_ = std::move(listing);
    }

    std::vector<DrmGpu> gpus;
    gpus.reserve(cards_.size());
    for (const Card& card : cards_) {
        DrmGpu gpu = card.facts;
        // The power state is checked first so that a suspended card's counter files are never
        // opened.
        gpu.suspended = line(card.device + QStringLiteral("/power/runtime_status")) ==
                        QLatin1String("suspended");
        if (!gpu.suspended) {
            gpu.busyPercent = number(card.device + QStringLiteral("/gpu_busy_percent"));
            gpu.vramUsed = number(card.device + QStringLiteral("/mem_info_vram_used"));
            for (const QString& idle :
                 {card.folder + QStringLiteral("/gt/gt0/rc6_residency_ms"),
                  card.folder + QStringLiteral("/power/rc6_residency_ms"),
                  card.device + QStringLiteral("/tile0/gt0/gtidle/idle_residency_ms")}) {
                // The assignment inside the condition keeps the first path that yields a number
                // and skips the rest; when none does, the value stays empty.
                if ((gpu.idleResidencyMs = number(idle)))
                    break;
            }
        }
        gpus.push_back(std::move(gpu));
    }
    return gpus;
}

} // namespace morvanex::platform
