// The export-file converter. It takes no arguments: in its own folder exactly one of
// "K52907_Helper.data" (a data export file) or "K52907_Helper.meta" (a metadata export file) is
// expected, and "K52907_Helper.out" is written as XML in the matching dialect. The output appears
// only complete: it is written beside the final name and renamed at the end, so a file that is
// not a valid export leaves no output behind. A message that carries no field is no item (a file
// of zeros reads as nothing but such messages), and a file that holds messages but none with a
// field is not a valid export file. Exit codes: 0 converted, 2 no input or both inputs, 3 not a
// valid export file, 4 the input could not be read or the output could not be written (a fault of
// the exchange files in the helper's own folder, such as a full disk, never of the export file).
#include "CivilTime.h"
#include "ExportFile.h"
#include "XmlTextWriter.h"
#include "lxn4500.pb.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

enum Exit { Converted = 0, NoInput = 2, InvalidExport = 3, WriteFailed = 4 };

fs::path ownFolder(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        self = fs::absolute(argv0, ec);
    return self.parent_path();
}

std::string typeName(lxn4500::Lxn4500DataPoint::DataType type) {
    const std::string& name = lxn4500::Lxn4500DataPoint::DataType_Name(type);
    return name.empty() ? std::to_string(static_cast<int>(type)) : name;
}

// The shortest text that reads back as the same double; non-finite values as the gateway's own
// texts, which no reader takes for a number.
std::string doubleText(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

bool writeDataPoint(XmlTextWriter& xml, const lxn4500::Lxn4500DataPoint& point) {
    xml.startItem("Lxn4500DataPoint");
    xml.element("TypeOfData", typeName(point.typeofdata()));
    xml.element("CrossRefId", point.crossrefid());
    xml.element("TimeStamp", civil::formatTimeStamp(point.timestamp()));
    xml.element("DoubleValue", point.has_doublevalue() ? doubleText(point.doublevalue()) : std::string());
    xml.element("Int64Value", point.has_int64value() ? std::to_string(point.int64value()) : std::string());
    xml.endItem();
    return !xml.failed();
}

bool writeMetadataPacket(XmlTextWriter& xml, const lxn4500::Lxn4500MetadataPacket& packet) {
    xml.startItem("Lxn4500MetadataPacket");
    xml.element("CrossRefId", packet.crossrefid());
    xml.element("CrossRefName", packet.crossrefname());
    xml.element("FrequencyId", packet.frequencyid());
    xml.element("StatisticId", packet.statisticid());
    xml.element("ScalingFactor", packet.scalingfactor());
    xml.endItem();
    return !xml.failed();
}

// The folder is shared with the account the service runs as: whatever is under the name (a link
// planted there, or a file left over) is removed itself, and a new file is made that no link can
// redirect. It holds every value of the export file, which is the service account's alone: the
// output is owner-only whatever the umask, as the input is.
std::FILE* createNew(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file)
        ::close(fd);
    return file;
}

template <typename Message>
int convert(const fs::path& input, const fs::path& output, const char* rootTag,
            bool (*writeItem)(XmlTextWriter&, const Message&)) {
    const fs::path partial = fs::path(output).concat(".partial");
    std::FILE* out = createNew(partial);
    if (!out) {
        std::cerr << "K52907_Helper: cannot create " << partial << '\n';
        return WriteFailed;
    }
    XmlTextWriter xml(out);
    xml.startDocument(rootTag);
    std::size_t empty = 0;
    std::size_t items = 0;
    auto result = exportfile::read<Message>(
        input,
        [&](const Message& m) {
            // A message whose fields all hold their defaults carries nothing either.
            if (m.ByteSizeLong() == 0) {
                ++empty;
                return true;
            }
            ++items;
            return writeItem(xml, m);
        },
        &empty);
    if (result == exportfile::Result::Ok && empty > 0 && items == 0)
        result = exportfile::Result::Invalid;
    xml.endDocument();
    const bool writeOk = !xml.failed() && std::fclose(out) == 0;
    std::error_code ec;
    if (result != exportfile::Result::Ok || !writeOk) {
        fs::remove(partial, ec);
        if (result == exportfile::Result::Invalid) {
            std::cerr << "K52907_Helper: " << input << " is not a valid export file\n";
            return InvalidExport;
        }
        std::cerr << "K52907_Helper: conversion of " << input << " failed\n";
        return WriteFailed;
    }
    fs::rename(partial, output, ec);
    if (ec) {
        fs::remove(partial, ec);
        return WriteFailed;
    }
    return Converted;
}

} // namespace

int main(int /*argc*/, char** argv) {
    GOOGLE_PROTOBUF_VERIFY_VERSION;
    const fs::path folder = ownFolder(argv[0]);
    const fs::path data = folder / "K52907_Helper.data";
    const fs::path meta = folder / "K52907_Helper.meta";
    const fs::path out = folder / "K52907_Helper.out";
    std::error_code ec;
    // An output left from an earlier conversion must never pass for this one's.
    fs::remove(out, ec);
    const bool haveData = fs::is_regular_file(data, ec);
    const bool haveMeta = fs::is_regular_file(meta, ec);
    if (haveData == haveMeta) {
        std::cerr << "K52907_Helper: expected exactly one of " << data << " and " << meta << '\n';
        return NoInput;
    }
    int rc = haveData
                 ? convert<lxn4500::Lxn4500DataPoint>(data, out, "ArrayOfLxn4500DataPoint", writeDataPoint)
                 : convert<lxn4500::Lxn4500MetadataPacket>(meta, out, "ArrayOfLxn4500MetadataPacket",
                                                           writeMetadataPacket);
    google::protobuf::ShutdownProtobufLibrary();
    return rc;
}
