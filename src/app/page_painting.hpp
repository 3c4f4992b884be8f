#pragma once

// Where the engine paints the page. Without a GPU it still paints "on the GPU" by default,
// through a GPU emulated on the processor: far slower than its own processor painting,
// and on a busy machine the page waits on those painting threads for up to seconds.

#include <filesystem>

namespace app {

// The environment setting that makes the engine paint on the processor.
inline constexpr const char* cpu_painting_variable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Whether `dri` (the kernel's folder of GPU devices) holds a render node this user may open.
bool has_gpu_render_node(const std::filesystem::path& dri);

}  // namespace app
