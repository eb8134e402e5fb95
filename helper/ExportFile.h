#pragma once

#include <google/protobuf/io/zero_copy_stream_impl.h>
#include <google/protobuf/message.h>
#include <google/protobuf/util/delimited_message_util.h>

#include <cstddef>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

// Reads an export file: a sequence of length-delimited messages of one type, up to a clean end
// of file. A file is valid only when every message parses completely, carries no field the format
// does not define (so a file of the other kind, or bytes that merely happen to parse, are
// refused) and the file does not end inside a message.
namespace exportfile {

// CannotRead: the file could not be opened, or a read failed part-way (its content is unknown, so
// it is not judged).
enum class Result { Ok, CannotRead, Invalid, Stopped };

// True when nothing is left to read. A size prefix that is too long to be a varint is refused
// without being consumed and reported like a clean end of file, so the end has to be checked.
inline bool atEnd(google::protobuf::io::FileInputStream& input) {
    const void* rest = nullptr;
    int size = 0;
    return !input.Next(&rest, &size) && input.GetErrno() == 0;
}

// Skips the messages of length 0 at the read position (each a single zero byte) and answers
// their number: a file of zeros is read at the speed of memory, not of one parse per byte.
inline std::size_t skipEmptyMessages(google::protobuf::io::FileInputStream& input) {
    std::size_t skipped = 0;
    const void* data = nullptr;
    int size = 0;
    while (input.Next(&data, &size)) {
        const char* bytes = static_cast<const char*>(data);
        int zeros = 0;
        while (zeros < size && bytes[zeros] == 0)
            ++zeros;
        skipped += static_cast<std::size_t>(zeros);
        if (zeros < size) {
            input.BackUp(size - zeros);
            break;
        }
    }
    return skipped;
}

// Messages that carry no field (length 0) are not passed on; emptyMessages, when given, counts
// them.
template <typename Message>
Result read(const std::string& path, const std::function<bool(const Message&)>& onMessage,
            std::size_t* emptyMessages = nullptr) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Result::CannotRead;
    google::protobuf::io::FileInputStream input(fd);
    input.SetCloseOnDelete(true);
    Message message;
    for (;;) {
        // The parse merges into the message: without this, a field a message leaves out (a
        // proto3 default, an absent optional value) would keep the previous message's value.
        message.Clear();
        const std::size_t empty = skipEmptyMessages(input);
        if (emptyMessages)
            *emptyMessages += empty;
        bool cleanEof = false;
        if (!google::protobuf::util::ParseDelimitedFromZeroCopyStream(&message, &input, &cleanEof)) {
            const bool complete = cleanEof && atEnd(input);
            if (input.GetErrno() != 0)
                return Result::CannotRead;
            return complete ? Result::Ok : Result::Invalid;
        }
        if (!message.GetReflection()->GetUnknownFields(message).empty())
            return Result::Invalid;
        if (!onMessage(message))
            return Result::Stopped;
    }
}

// Appends one message to an open output stream in the same framing.
inline bool write(const google::protobuf::MessageLite& message,
                  google::protobuf::io::ZeroCopyOutputStream* out) {
    return google::protobuf::util::SerializeDelimitedToZeroCopyStream(message, out);
}

} // namespace exportfile
