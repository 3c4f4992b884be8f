#pragma once

#include <cstddef>

namespace base {

// Writes all `size` bytes to the open file, retrying interrupted and short writes;
// 0 or the errno that stopped it.
int write_all(int fd, const char* data, std::size_t size);

}  // namespace base
