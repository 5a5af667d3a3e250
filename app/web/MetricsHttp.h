#pragma once

#include <string>
#include <string_view>

namespace kestrelon {

// Whether an Accept-Encoding header's value takes gzip: "gzip" (or "*" where
// gzip is not named) with a quality above 0. "gzip;q=0" refuses it.
bool AcceptsGzip(std::string_view acceptEncoding);

// Whether an Authorization header's value is HTTP basic authentication of
// that user with that password (which ends at a line end). The password is
// compared in constant time.
bool BasicAuthorizes(std::string_view authorization, std::string_view user,
                     std::string_view password);

// text gzipped; empty when it could not be.
std::string Gzipped(const std::string& text);

}  // namespace kestrelon
