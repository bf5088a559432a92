/*
 * Carries messages between processes as a four-byte length in the machine's own byte order,
 * followed by that many bytes of text. One reader blocks on a descriptor until a message is whole;
 * the other cuts messages from a buffer the caller fills. On top of this framing, answers are
 * packed into fields, and failures of the worker itself are encoded in the same form as real
 * answers, so the receiver decodes both alike.
 */
#include "workers/protocol.h"

#include "workers/protocol_fields.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace pixavo {

namespace {

// A read may return fewer bytes than asked, so it goes on until the full size has come. End of
// file counts as failure, even partway through.
bool read_exactly(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string out_of_time_reason(std::chrono::seconds limit) {
    return "its conversion took longer than " + std::to_string(limit.count()) + " s";
}

} // namespace

std::optional<std::string> receive_message(int fd) {
    std::uint32_t length = 0;
    // The length is checked before the text is allocated, so a bad prefix cannot ask for a huge
    // buffer.
    if (!read_exactly(fd, reinterpret_cast<char*>(&length), sizeof length) ||
        length > longest_message) {
        return std::nullopt;
    }
    std::string text(length, '\0');
    if (!read_exactly(fd, text.data(), length)) {
        return std::nullopt;
    }
    return text;
}

std::string framed(const std::string& text) {
    const auto length = static_cast<std::uint32_t>(text.size());
    return std::string(reinterpret_cast<const char*>(&length), sizeof length) + text;
}

std::optional<std::string> take_message(std::string& arrived) {
    std::uint32_t length = 0;
    if (arrived.size() < sizeof length) {
        return std::nullopt;
    }
    std::memcpy(&length, arrived.data(), sizeof length);
    // The buffer stays untouched until the message is whole: for a text of 5 bytes with 7 bytes
    // arrived, 3 < 5 gives none, and the next call starts from the same prefix.
    if (arrived.size() - sizeof length < length) {
        return std::nullopt;
    }
    std::string text = arrived.substr(sizeof length, length);
    // Bytes after this message belong to the next one and stay, so a caller can repeat the call
    // until it gives none.
    arrived.erase(0, sizeof length + length);
    return text;
}

std::string SourceAnswer::encode() const {
    std::string text;
    field_text::put(text, lines);
    // An absent part is stored as an empty field, which decode turns back into nullopt, so the
    // field count stays at three.
    field_text::put(text, converted ? encode_converted(*converted) : std::string());
    field_text::put(text, unreadable ? encode_source_state(*unreadable) : std::string());
    return text;
}

SourceAnswer SourceAnswer::decode(const std::string& text) {
    std::size_t at = 0;
    const auto lines = field_text::take(text, at);
    const auto converted = field_text::take(text, at);
    const auto unreadable = field_text::take(text, at);
    // Text that does not split into exactly three fields is kept whole as the log lines rather
    // than lost.
    if (!unreadable || at != text.size()) {
        return {text, std::nullopt, std::nullopt};
    }
    return {*lines, converted->empty() ? std::nullopt : decode_converted(*converted),
            unreadable->empty() ? std::nullopt : decode_source_state(*unreadable)};
}

PageResult page_result(const std::string& answer) {
    if (auto result = decode_page_result(answer)) {
        return *result;
    }
    const std::string lines = SourceAnswer::decode(answer).lines;
    // The reason is the first line only, without its line end; when there is no '\r', find gives
    // npos and substr keeps everything.
    return {ConversionOutcome::Failed, lines.substr(0, lines.find('\r')), {}, std::nullopt};
}

std::string not_reached(const std::string& source) {
    return SourceAnswer{
        "The file " + shown(source) +
            " could not be converted: its conversion process could not be reached\r\n",
        std::nullopt, std::nullopt}
        .encode();
}

std::string ended_unexpectedly(const std::string& source) {
    return SourceAnswer{
        "The file " + shown(source) +
            " could not be converted: its conversion process ended unexpectedly\r\n",
        std::nullopt, std::nullopt}
        .encode();
}

std::string out_of_time(const std::string& source, std::chrono::seconds limit) {
    return SourceAnswer{"The file " + shown(source) + " could not be converted\r\n\t" +
                            out_of_time_reason(limit) + "\r\n",
                        std::nullopt, std::nullopt}
        .encode();
}

std::string page_out_of_time(std::chrono::seconds limit) {
    return encode_page_result(
        PageResult{ConversionOutcome::Failed, out_of_time_reason(limit), {}, std::nullopt});
}

} // namespace pixavo
