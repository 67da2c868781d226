/*
 * Turns the setting that says where the office listens into an address, and that address into the
 * texts used to reach it. The port decides which form holds: a nonzero port means TCP, and 0 means
 * the pipe name. start_command builds on connection, so both sides use the same address.
 */
#include <algorithm>
#include <cctype>

#include "calclink/calc_backend.h"

namespace velmora {

OfficeAddress OfficeAddress::parse(std::string_view text) {
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (!text.empty() && std::all_of(text.begin(), text.end(), digit)) {
        // More than five digits become 0 without being converted, so std::stol cannot overflow and
        // the range check below refuses them. "00080" passes and gives port 80.
        const long port = text.size() > 5 ? 0 : std::stol(std::string(text));
        if (port < 1 || port > 65535) {
            throw SpreadsheetError("The office port " + std::string(text) +
                                   " lies outside 1 to 65535.");
        }
        return OfficeAddress{std::string(), static_cast<int>(port)};
    }
    const auto allowed = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-';
    };
    if (text.empty() || text.size() > 64 || !std::all_of(text.begin(), text.end(), allowed)) {
        throw SpreadsheetError("The office pipe name \"" + std::string(text) +
                               "\" is not valid: it needs 1 to 64 letters, digits, '.', '_' "
                               "or '-', or give a port number on this computer.");
    }
    return OfficeAddress{std::string(text), 0};
}

std::string OfficeAddress::text() const {
    return port != 0 ? std::to_string(port) : pipe;
}

std::string OfficeAddress::connection() const {
    if (port != 0) return "socket,host=127.0.0.1,port=" + std::to_string(port);
    return "pipe,name=" + pipe;
}

std::string OfficeAddress::start_command() const {
    return "soffice --accept=\"" + connection() + ";urp;\"";
}

}  // namespace velmora
