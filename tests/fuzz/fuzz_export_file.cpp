// The export-file converter on any bytes, converted once as a data export and once as a metadata
// export by the converter's own code. A conversion either refuses the file and leaves no output,
// or writes XML that the data source's parser takes, with one item per message of the file that
// carries a field and every field reading back as the message's value: texts less the characters
// XML 1.0 cannot carry (which the writer leaves out), numbers exactly, time stamps of four-digit
// years exactly.
#include "FuzzInput.h"

// The converter is a program: its conversion functions are reached by compiling it here, with
// its main() renamed out of the way.
#define main k52907_helper_main
#include "K52907_Helper.cpp"
#undef main

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <google/protobuf/io/coded_stream.h>
#include <iterator>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace {

FuzzInput* gInput = nullptr;
FuzzInput* gOutput = nullptr;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_export_file: %s\n", what);
    std::abort();
}

// The text a reader gets back for a field: control characters other than tab, line feed and
// carriage return, and U+FFFE/U+FFFF, are dropped.
std::string carried(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            continue;
        if (text.compare(i, 3, "\xEF\xBF\xBE") == 0 || text.compare(i, 3, "\xEF\xBF\xBF") == 0) {
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string text(const pugi::xml_node& item, const char* tag) {
    const pugi::xml_node child = item.child(tag);
    if (!child)
        fail("an item lacks a field");
    return child.text().get();
}

void expectText(const pugi::xml_node& item, const char* tag, const std::string& value) {
    if (text(item, tag) != carried(value))
        fail("a text field did not read back as written");
}

void expectStamp(const pugi::xml_node& item, std::int64_t value) {
    const std::string stamp = text(item, "TimeStamp");
    const auto back = civil::parseTimeStamp(stamp);
    if (back ? *back != value : stamp.size() == 19 && stamp[0] != '-')
        fail("a time stamp did not read back as written");
}

void expectDouble(const pugi::xml_node& item, bool present, double value) {
    const std::string written = text(item, "DoubleValue");
    if (!present || std::isnan(value)) {
        if (written != (present ? "NaN" : ""))
            fail("a missing or NaN double was written wrongly");
        return;
    }
    char* end = nullptr;
    const double back = std::strtod(written.c_str(), &end);
    if (written.empty() || *end != '\0' || std::signbit(back) != std::signbit(value) || back != value)
        fail("a double did not read back as written");
}

void expectInt64(const pugi::xml_node& item, bool present, std::int64_t value) {
    if (text(item, "Int64Value") != (present ? std::to_string(value) : std::string()))
        fail("an integer did not read back as written");
}

// The messages of a file that carry a field, decoded independently of the converter: each frame
// into a message of its own (a message without a field is no item). Called only for files the
// converter took, so every frame is complete, and at least one carries a field unless the file
// is empty.
template <typename Message> std::vector<Message> messagesOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    google::protobuf::io::CodedInputStream input(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                 static_cast<int>(bytes.size()));
    std::vector<Message> messages;
    while (input.CurrentPosition() < static_cast<int>(bytes.size())) {
        std::uint32_t length = 0;
        std::string frame;
        Message message;
        if (!input.ReadVarint32(&length) || !input.ReadString(&frame, static_cast<int>(length)) ||
            !message.ParseFromString(frame))
            fail("a file the converter took does not decode frame by frame");
        if (message.ByteSizeLong() > 0)
            messages.push_back(std::move(message));
    }
    if (messages.empty() && !bytes.empty())
        fail("a file of messages without fields was converted");
    return messages;
}

// Runs the conversion; answers the root of the output, or none when the file was refused.
template <typename Message>
pugi::xml_node convertInput(pugi::xml_document& doc, const char* rootTag,
                            bool (*writeItem)(XmlTextWriter&, const Message&)) {
    const fs::path output(gOutput->path());
    const int rc = convert<Message>(gInput->path(), output, rootTag, writeItem);
    std::error_code ec;
    const bool written = fs::exists(output, ec);
    const bool partialLeft = fs::exists(fs::path(output).concat(".partial"), ec);
    if (rc == InvalidExport) {
        if (written || partialLeft)
            fail("a refused file left output behind");
        return {};
    }
    if (rc != Converted || !written || partialLeft)
        fail("a conversion neither converted nor refused the file");
    if (!doc.load_file(output.c_str(), pugi::parse_default | pugi::parse_ws_pcdata_single))
        fail("the converter's output is not XML");
    fs::remove(output, ec);
    if (std::string(doc.document_element().name()) != rootTag)
        fail("the output has the wrong root element");
    return doc.document_element();
}

void checkData() {
    pugi::xml_document doc;
    const pugi::xml_node root =
        convertInput<lxn4500::Lxn4500DataPoint>(doc, "ArrayOfLxn4500DataPoint", writeDataPoint);
    if (!root)
        return;
    const auto points = messagesOf<lxn4500::Lxn4500DataPoint>(gInput->path());
    std::size_t i = 0;
    for (const pugi::xml_node item : root.children()) {
        if (item.type() != pugi::node_element)
            continue;
        if (i == points.size() || std::string(item.name()) != "Lxn4500DataPoint")
            fail("the items do not match the messages");
        const auto& p = points[i++];
        expectText(item, "TypeOfData", typeName(p.typeofdata()));
        expectText(item, "CrossRefId", p.crossrefid());
        expectStamp(item, p.timestamp());
        expectDouble(item, p.has_doublevalue(), p.doublevalue());
        expectInt64(item, p.has_int64value(), p.int64value());
    }
    if (i != points.size())
        fail("fewer items than messages");
}

void checkMeta() {
    pugi::xml_document doc;
    const pugi::xml_node root = convertInput<lxn4500::Lxn4500MetadataPacket>(
        doc, "ArrayOfLxn4500MetadataPacket", writeMetadataPacket);
    if (!root)
        return;
    const auto packets = messagesOf<lxn4500::Lxn4500MetadataPacket>(gInput->path());
    std::size_t i = 0;
    for (const pugi::xml_node item : root.children()) {
        if (item.type() != pugi::node_element)
            continue;
        if (i == packets.size() || std::string(item.name()) != "Lxn4500MetadataPacket")
            fail("the items do not match the messages");
        const auto& p = packets[i++];
        expectText(item, "CrossRefId", p.crossrefid());
        expectText(item, "CrossRefName", p.crossrefname());
        expectText(item, "FrequencyId", p.frequencyid());
        expectText(item, "StatisticId", p.statisticid());
        expectText(item, "ScalingFactor", p.scalingfactor());
    }
    if (i != packets.size())
        fail("fewer items than messages");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // Text fields that are not UTF-8 make the parser log each refusal; refusing is all that counts.
    google::protobuf::SetLogHandler(nullptr);
    static FuzzInput input("export.ready");
    static FuzzInput output("export.out");
    gInput = &input;
    gOutput = &output;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gInput->write(data, size);
    checkData();
    checkMeta();
    return 0;
}
