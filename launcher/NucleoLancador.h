#pragma once

#include <cstddef>
#include <string>

// The launcher's decisions (version check, paths, texts, exit codes) over a
// small layer of the operating system, so that they run and are tested the
// same on every platform.

struct VersaoSistema {
    unsigned long maior = 0;
    unsigned long menor = 0;
    unsigned long compilacao = 0;
};

enum class IconeMensagem { Aviso, Erro };

class SistemaLancador {
public:
    virtual ~SistemaLancador() = default;
    // False when the version service is missing or fails: the check is skipped.
    virtual bool versao(VersaoSistema &v) = 0;
    // The launcher's own full path; false when it cannot be had.
    virtual bool caminhoProprio(std::wstring &caminho) = 0;
    // Longest path, terminator included (260 on Windows).
    virtual std::size_t limiteCaminho() const = 0;
    virtual wchar_t separador() const = 0;
    // File name of the main program inside bin.
    virtual std::wstring nomePrograma() const = 0;
    virtual bool existe(const std::wstring &caminho) = 0;
    // Starts the program with only its own path as command line and pasta as
    // the current folder, without waiting. 0 when started, else the error code.
    virtual unsigned long iniciar(const std::wstring &programa, const std::wstring &pasta) = 0;
    virtual void mostrar(const std::wstring &titulo, const std::wstring &texto, IconeMensagem icone) = 0;
};

// Exit codes.
constexpr int LANCADOR_INICIADO = 0;
constexpr int LANCADOR_ERRO = 1;
constexpr int LANCADOR_WINDOWS_ANTIGO = 2;

// Checks the version, finds bin/ beside the launcher and starts the program.
int lancar(SistemaLancador &sistema);

// UTF-8 of a wide text (UTF-16 or UTF-32 code units).
std::string textoUtf8(const std::wstring &texto);
