// Writes sample gateway export files for the demo, the tests and the benchmarks.
//
//   k52907_gen data FILE (--ids A,B,... | --id A ... | --id-count N [--id-prefix P])
//              [--points N] [--start yyyy-MM-ddTHH:mm:ss] [--step SECONDS]
//              [--pattern ramp|const|sine|alternate] [--base V] [--increment D]
//              [--type Double|Int64|Boolean|Text]
//   k52907_gen meta FILE (--ids A,B,... | --id A [--name N] ... | --id-count N [--id-prefix P])
//              [--names N1,N2,...] [--frequency TEXT] [--statistic TEXT] [--scaling TEXT]
//   k52907_gen corrupt FILE
//
// Data files hold, for each time step, one point per id in the order given; --points counts the
// time steps (default 24, start 2015-11-06T00:00:00, step 3600 s, ramp from 1 by 1). Metadata
// files hold one packet per id; a missing name is "Point <id>"; --scaling "" writes an empty
// scaling factor. "corrupt" writes bytes that are not a valid export file.
#include "CivilTime.h"
#include "ExportFile.h"
#include "lxn4500.pb.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    std::string kind;
    std::string file;
    std::vector<std::string> ids;
    std::vector<std::string> names;
    long long points = 24;
    std::int64_t start = 0;
    long long step = 3600;
    std::string pattern = "ramp";
    double base = 1.0;
    double increment = 1.0;
    lxn4500::Lxn4500DataPoint::DataType type = lxn4500::Lxn4500DataPoint::Double;
    std::string frequency = "60";
    std::string statistic = "AVG";
    std::string scaling = "1";
};

[[noreturn]] void usage(const std::string& why) {
    std::cerr << "k52907_gen: " << why << "\n"
              << "usage: k52907_gen data|meta|corrupt FILE [options] (see the source header)\n";
    std::exit(2);
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> parts;
    std::string::size_type from = 0;
    for (;;) {
        auto comma = text.find(',', from);
        parts.push_back(text.substr(from, comma - from));
        if (comma == std::string::npos)
            return parts;
        from = comma + 1;
    }
}

double number(const std::string& text, const char* option) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0')
        usage(std::string("not a number for ") + option + ": " + text);
    return v;
}

Options parse(int argc, char** argv) {
    if (argc < 3)
        usage("missing kind or file");
    Options o;
    o.kind = argv[1];
    o.file = argv[2];
    o.start = *civil::parseTimeStamp("2015-11-06T00:00:00");
    long long idCount = 0;
    std::string idPrefix = "P";
    for (int i = 3; i < argc; ++i) {
        const std::string opt = argv[i];
        if (i + 1 >= argc)
            usage("missing value for " + opt);
        const std::string value = argv[++i];
        if (opt == "--ids")
            for (auto& id : splitList(value))
                o.ids.push_back(id);
        else if (opt == "--id")
            o.ids.push_back(value);
        else if (opt == "--names")
            for (auto& n : splitList(value))
                o.names.push_back(n);
        else if (opt == "--name")
            o.names.push_back(value);
        else if (opt == "--id-count")
            idCount = static_cast<long long>(number(value, "--id-count"));
        else if (opt == "--id-prefix")
            idPrefix = value;
        else if (opt == "--points")
            o.points = static_cast<long long>(number(value, "--points"));
        else if (opt == "--start") {
            auto t = civil::parseTimeStamp(value);
            if (!t)
                usage("--start wants yyyy-MM-ddTHH:mm:ss");
            o.start = *t;
        } else if (opt == "--step")
            o.step = static_cast<long long>(number(value, "--step"));
        else if (opt == "--pattern")
            o.pattern = value;
        else if (opt == "--base")
            o.base = number(value, "--base");
        else if (opt == "--increment")
            o.increment = number(value, "--increment");
        else if (opt == "--type") {
            if (!lxn4500::Lxn4500DataPoint::DataType_Parse(value, &o.type))
                usage("unknown --type " + value);
        } else if (opt == "--frequency")
            o.frequency = value;
        else if (opt == "--statistic")
            o.statistic = value;
        else if (opt == "--scaling")
            o.scaling = value;
        else
            usage("unknown option " + opt);
    }
    for (long long n = 1; n <= idCount; ++n)
        o.ids.push_back(idPrefix + std::to_string(n));
    return o;
}

double valueAt(const Options& o, long long step) {
    const double i = static_cast<double>(step);
    if (o.pattern == "ramp")
        return o.base + o.increment * i;
    if (o.pattern == "const")
        return o.base;
    if (o.pattern == "sine")
        return o.base + o.increment * std::sin(2.0 * M_PI * i / 24.0);
    if (o.pattern == "alternate")
        return step % 2 == 0 ? o.base : o.base + o.increment;
    usage("unknown --pattern " + o.pattern);
}

int writeData(const Options& o, google::protobuf::io::ZeroCopyOutputStream* out) {
    lxn4500::Lxn4500DataPoint point;
    for (long long step = 0; step < o.points; ++step) {
        for (const auto& id : o.ids) {
            point.Clear();
            point.set_typeofdata(o.type);
            point.set_crossrefid(id);
            point.set_timestamp(o.start + step * o.step);
            const double v = valueAt(o, step);
            if (o.type == lxn4500::Lxn4500DataPoint::Int64)
                point.set_int64value(static_cast<std::int64_t>(std::llround(v)));
            else
                point.set_doublevalue(v);
            if (!exportfile::write(point, out))
                return 1;
        }
    }
    return 0;
}

int writeMeta(const Options& o, google::protobuf::io::ZeroCopyOutputStream* out) {
    lxn4500::Lxn4500MetadataPacket packet;
    for (std::size_t i = 0; i < o.ids.size(); ++i) {
        packet.Clear();
        packet.set_crossrefid(o.ids[i]);
        packet.set_crossrefname(i < o.names.size() ? o.names[i] : "Point " + o.ids[i]);
        packet.set_frequencyid(o.frequency);
        packet.set_statisticid(o.statistic);
        packet.set_scalingfactor(o.scaling);
        if (!exportfile::write(packet, out))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    GOOGLE_PROTOBUF_VERIFY_VERSION;
    const Options o = parse(argc, argv);
    if (o.kind != "data" && o.kind != "meta" && o.kind != "corrupt")
        usage("kind must be data, meta or corrupt");
    if (o.kind != "corrupt" && o.ids.empty())
        usage("no ids given");
    // The file is made new: whatever had its name (a link, a file with other names) is replaced,
    // never written through.
    if (::unlink(o.file.c_str()) != 0 && errno != ENOENT) {
        std::cerr << "k52907_gen: cannot replace " << o.file << '\n';
        return 1;
    }
    const int fd = ::open(o.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::cerr << "k52907_gen: cannot write " << o.file << '\n';
        return 1;
    }
    int rc = 0;
    {
        google::protobuf::io::FileOutputStream out(fd);
        if (o.kind == "corrupt") {
            // A length prefix announcing more bytes than follow, after text that is no message.
            static const char bytes[] = "\x7fnot an export file\xff\xfe";
            void* buffer = nullptr;
            int size = 0;
            if (!out.Next(&buffer, &size) || size < static_cast<int>(sizeof bytes - 1))
                rc = 1;
            else {
                std::copy(bytes, bytes + sizeof bytes - 1, static_cast<char*>(buffer));
                out.BackUp(size - static_cast<int>(sizeof bytes - 1));
            }
        } else {
            rc = o.kind == "data" ? writeData(o, &out) : writeMeta(o, &out);
        }
        if (!out.Close())
            rc = 1;
    }
    google::protobuf::ShutdownProtobufLibrary();
    return rc;
}
