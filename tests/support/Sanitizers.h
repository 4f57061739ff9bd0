#pragma once

#include <QByteArray>
#include <QtGlobal>

// Whether this program was built with AddressSanitizer (the build option
// TARVELO_SANITIZERS): it keeps freed memory back for a while (its
// quarantine), so a test's memory allowance that this alone exceeds scales.
#if defined(__SANITIZE_ADDRESS__)
#define TARVELO_COM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVELO_COM_ASAN 1
#endif
#endif

inline constexpr bool comAddressSanitizer()
{
#ifdef TARVELO_COM_ASAN
    return true;
#else
    return false;
#endif
}

// Under AddressSanitizer, whether its leak check is off for this run
// (ASAN_OPTIONS holding detect_leaks=0).
inline bool semVerificacaoDeFugas()
{
    return comAddressSanitizer() && qgetenv("ASAN_OPTIONS").contains("detect_leaks=0");
}
