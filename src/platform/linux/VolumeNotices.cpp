/*
 * Keeps, for each folder, the kind and the time of the last line logged about it, and decides from
 * them whether a scan's result is logged now.
 */
#include "platform/linux/VolumeNotices.h"

#include "platform/Log.h"

namespace morvanex::platform {

VolumeNotices::VolumeNotices(std::function<double()> monotonic)
    : monotonic_(std::move(monotonic)) {}

void VolumeNotices::readable(const QString& folder) {
    const auto found = said_.find(folder);
    if (found == said_.end())
        return;
    // A folder with no entry had no trouble logged, so its answer says nothing. Within the
    // interval of its last line, the answer waits.
    const double now = monotonic_();
    if (now - found->at < interval)
        return;
    if (found->kind.isEmpty()) {
        // Said to answer again more than a minute ago: as good as never said.
        said_.erase(found);
        return;
    }
    qCInfo(log::platform, "The volume at %s answers again", qUtf8Printable(folder));
    *found = Said{QString(), now};
}

void VolumeNotices::troubled(const QString& folder, const VolumeTrouble& trouble) {
    const double now = monotonic_();
    const auto found = said_.find(folder);
    // The same kind is not said twice in a row. A different kind within the interval is held back:
    // a trouble said at 10 s and another kind at 40 s is skipped, but said at a scan from 70 s on
    // if it still holds then.
    if (found != said_.end() && (found->kind == trouble.kind || now - found->at < interval))
        return;
    if (trouble.warning)
        qCWarning(log::platform, "%s", qUtf8Printable(trouble.line));
    else
        qCInfo(log::platform, "%s", qUtf8Printable(trouble.line));
    said_.insert(folder, Said{trouble.kind, now});
}

} // namespace morvanex::platform
