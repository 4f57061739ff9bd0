#pragma once

#include <QString>

#include <optional>
#include <utility>

// What an operation of the data layer gives back: its value, or the reason it
// failed (a text for the operator, already translated). Failures are returned,
// never thrown.
//
//   Resultado<int> contarPendentes();
//   ...
//   if (!q.exec()) return Falha{textoErroSql(q)};
//   return n;
//
//   const Resultado<int> r = contarPendentes();
//   if (!r) return Falha{r.erro()};       // pass the reason on
//   usar(*r);
//
// Resultado<void> (Feito) carries no value: done, or the reason it was not.
struct Falha {
    QString erro;
};

template <typename T>
class [[nodiscard]] Resultado {
public:
    Resultado(T valor) : m_valor(std::move(valor)) {}
    Resultado(Falha falha) : m_erro(std::move(falha.erro)) {}

    bool ok() const { return m_valor.has_value(); }
    explicit operator bool() const { return ok(); }
    // The value; only when ok().
    const T &valor() const & { return *m_valor; }
    T &valor() & { return *m_valor; }
    T &&valor() && { return std::move(*m_valor); }
    const T &operator*() const & { return *m_valor; }
    T &operator*() & { return *m_valor; }
    const T *operator->() const { return &*m_valor; }
    T *operator->() { return &*m_valor; }
    // The value, or padrao when it failed.
    T valorOu(T padrao) const { return ok() ? *m_valor : std::move(padrao); }
    // Why it failed; empty when ok().
    const QString &erro() const { return m_erro; }

private:
    std::optional<T> m_valor;
    QString m_erro;
};

template <>
class [[nodiscard]] Resultado<void> {
public:
    Resultado() = default;
    Resultado(Falha falha) : m_ok(false), m_erro(std::move(falha.erro)) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const QString &erro() const { return m_erro; }

private:
    bool m_ok = true;
    QString m_erro;
};

using Feito = Resultado<void>;
