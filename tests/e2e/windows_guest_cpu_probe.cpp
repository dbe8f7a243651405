// SPDX-License-Identifier: MIT
// Does this CPU honour AVX2's masked load as real hardware does? Qt's blending of ARGB32
// (qt_blend_argb32_on_argb32_avx2) reads a row's head with vpmaskmovd, starting up to 28
// bytes before the row with those lanes masked out. Intel's and AMD's manuals say masked-out
// lanes never fault; QEMU's TCG loads the whole vector first, so under an emulated AVX2 CPU
// the window thread of the Windows panel died at its first paint when the row started a
// page whose preceding page was unmapped. The probe makes exactly that load.
// Prints one line and exits 0 when the load is safe (or the CPU has no AVX2), 1 when it faults.
#include <immintrin.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>

namespace {

sigjmp_buf fault_return;

void OnFault(int) {
    siglongjmp(fault_return, 1);
}

__attribute__((target("avx2"))) int MaskedLoadBeforePage(const std::int32_t* page_start) {
    // Lanes 0-3 lie in the unmapped page before page_start and are masked out.
    const __m256i mask = _mm256_setr_epi32(0, 0, 0, 0, -1, -1, -1, -1);
    const __m256i loaded = _mm256_maskload_epi32(page_start - 4, mask);
    return _mm256_extract_epi32(loaded, 4);
}

}  // namespace

int main() {
    if (!__builtin_cpu_supports("avx2")) {
        std::puts("no AVX2: nothing masks loads, Qt takes its SSE paths");
        return 0;
    }
    const long page = sysconf(_SC_PAGESIZE);
    auto* area = static_cast<char*>(
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (area == MAP_FAILED || munmap(area, page) != 0) {
        std::perror("mmap");
        return 2;
    }
    auto* second = reinterpret_cast<std::int32_t*>(area + page);
    second[0] = 42;
    struct sigaction action{};
    action.sa_handler = OnFault;
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
    if (sigsetjmp(fault_return, 1) != 0) {
        std::puts("AVX2 masked load faults on a masked-out lane in an unmapped page");
        return 1;
    }
    const int value = MaskedLoadBeforePage(second);
    if (value != 42) {
        std::printf("AVX2 masked load read %d, not 42\n", value);
        return 1;
    }
    std::puts("AVX2 masked load: masked-out lanes in an unmapped page do not fault");
    return 0;
}
