#pragma once

#include "NucleoLancador.h"

// POSIX layer: no version service, the own path from /proc/self/exe, the
// program started by fork and exec with bin/ as current folder, messages on
// standard error.
class SistemaPosix : public SistemaLancador {
public:
    bool versao(VersaoSistema &v) override;
    bool caminhoProprio(std::wstring &caminho) override;
    std::size_t limiteCaminho() const override;
    wchar_t separador() const override { return L'/'; }
    std::wstring nomePrograma() const override { return L"TarveloPOS_App"; }
    bool existe(const std::wstring &caminho) override;
    unsigned long iniciar(const std::wstring &programa, const std::wstring &pasta) override;
    void mostrar(const std::wstring &titulo, const std::wstring &texto, IconeMensagem icone) override;
};
