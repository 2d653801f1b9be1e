/*
 * Builds a random version 4 uuid from 16 bytes read with getrandom, printed as 36 lowercase hex
 * characters with hyphens.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "HIS_Exceptions.h"
#include "HIS_Record.h"

namespace his {

std::string HIS_NewUuid()
{
  unsigned char bytes[16];
  // Interrupted or short reads are retried until all 16 bytes are filled.
  for (std::size_t got = 0; got < sizeof bytes;) {
    const ssize_t read = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (read < 0 && errno != EINTR) throw HistoryError_t(GLO_HERE, std::strerror(errno));
    if (read > 0) got += static_cast<std::size_t>(read);
  }
  // Version 4, variant 1.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  // For example 0xFF becomes 0xBF, so character 19 is one of 8, 9, a or b. The step on byte 6
  // likewise makes character 14 a 4.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

}  // namespace his
