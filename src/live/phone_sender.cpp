#include "live/phone_sender.h"

namespace tallyhive {
namespace {

constexpr qsizetype shortDeviceLength = 4;

}  // namespace

PhoneSender PhoneSender::page(const QString& deviceID) {
    return {deviceID.toStdString(), true};
}

PhoneSender PhoneSender::peer(const QString& displayName) {
    // The device's part follows the last "#": an operator's name may hold one of its own.
    const qsizetype hash = displayName.lastIndexOf(u'#');
    // Fewer characters would stand for more devices than the one it names.
    const QString part = displayName.mid(hash + 1);
    if (hash < 0 || part.size() != shortDeviceLength) return {};
    return {part.toStdString(), false};
}

bool PhoneSender::is(std::string_view deviceID) const {
    if (device.empty() || deviceID.empty()) return false;
    return whole ? deviceID == device : deviceID.substr(0, device.size()) == device;
}

}  // namespace tallyhive
