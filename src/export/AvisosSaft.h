#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// Warnings that name one document each. The first stands as it came; when
// more documents raise the same one, it becomes one line with their count
// and the first few numbers.
enum TipoAviso {
    AvisoSemLinhas, AvisoDescricaoCurta, AvisoIsencaoInvalida, AvisoMotivoCurto, AvisoBaseDifere,
    AvisoNcSemReferencia, AvisoCmSemLinhas, AvisoReciboSemLinhas, AvisoIsentoSemMotivo
};

// The warnings of one export, kept in lista in order of first arrival.
class AvisosSaft {
public:
    explicit AvisosSaft(QStringList &lista) : m_lista(lista), m_vistos(lista.cbegin(), lista.cend()) {}

    void avisar(const QString &t);
    // texto: the warning of one document; exemplo: what names it in a group.
    void documento(TipoAviso tipo, const QString &detalhe, const QString &exemplo, const QString &texto);
    // Puts the grouped texts in place of the first ones.
    void concluir();

private:
    static constexpr int kExemplos = 5;
    struct Grupo {
        TipoAviso tipo;
        QString detalhe;
        int posicao = 0;
        qint64 total = 0;
        QStringList exemplos;
        QString ultimo;
    };
    static QString textoGrupo(TipoAviso tipo, qint64 n, const QString &detalhe, const QString &lista);

    QStringList &m_lista;
    QSet<QString> m_vistos; // texts of single warnings, for a quick repeat check
    QHash<QString, Grupo> m_grupos;
};
