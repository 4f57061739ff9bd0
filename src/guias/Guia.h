#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

class QSqlQuery;

// One line of a transport document.
struct GuiaLinha {
    int artigo_id = 0;  // 0 for a free line
    QString artigo_uid;
    QString codigo;
    QString descricao;
    double quantidade = 1.0;
    QString unidade = QStringLiteral("un");
    QString num_inventario;
    QString num_serie;
    bool baixa_stock = false;  // the article controls stock; not stored
};

// A stored transport document (GT or GA). Dates and times are the stored texts.
struct Guia {
    qint64 id = 0;
    QString uid;
    int posto = 1;
    int tipo_doc = 6;  // 6 GT, 7 GA
    int numero = 0;
    QString doc_type;
    QString doc_serie;
    QString atcud;
    QString key_chrs;
    int nr_cert = 0;
    QString d_doc;
    QString h_doc;
    bool anulado = false;
    QString anulado_motivo;
    QString anulado_em;
    QString dest_nif;
    QString dest_nome;
    QString dest_morada;
    QString dest_cp;
    QString dest_localidade;
    int carga_armazem_id = 0;
    int descarga_armazem_id = 0;
    QString carga_morada;
    QString carga_cp;
    QString carga_localidade;
    QString descarga_morada;
    QString descarga_cp;
    QString descarga_localidade;
    QString inicio_transporte;
    QString matricula;
    QString obs;
    QString guia_origem_uid;
    QString at_estado;
    QString at_codigo;
    QString at_msg;
    QString at_comunicada_em;
    int num_operador = 0;
    bool doc_global = false;
    QList<GuiaLinha> linhas;  // filled only by DatabaseManager::carregarGuia
};

// A requested loading or unloading place.
struct LocalGuia {
    int armazem_id = 0;  // a network warehouse, or 0 for another place
    QString morada;
    QString cp;
    QString localidade;
    QString pais = QStringLiteral("PT");
};

// Request to issue a transport document.
struct NovaGuia {
    QString tipo;  // "GT" or "GA"
    bool destProprio = false;
    QString dest_nif;
    QString dest_nome;
    QString dest_morada;
    QString dest_cp;
    QString dest_localidade;
    LocalGuia carga;
    LocalGuia descarga;
    QDateTime inicio;  // null = now
    QString matricula;
    QString obs;
    QString guia_origem_uid;
    bool global = false;  // global GT that loads a van
    QList<GuiaLinha> linhas;
};

// Outcome of issuing a transport document. ok: stored and committed; the
// communication's outcome is apart (a refused communication leaves ok true).
struct ResultadoEmissaoGuia {
    bool ok = false;
    QString erro;       // refusal or failure, ready to show; empty on success
    qint64 id = 0;      // the new guias row
    QString ref;        // "GT A/12", set only on success
    bool atTentada = false;
    bool atOk = false;
    QString atCodigo;   // the stored at_codigo after the attempt
    QString atMsg;
};

// A warehouse of the shop network.
struct ArmazemRede {
    int id = 0;
    QString nome;
    QString morada;
    QString cp;
    QString localidade;
    bool principal = false;
    bool desta_loja = true;
    QString loja_nome;
    QString matricula;  // plate when the warehouse is a van
};

// The global transport document in force for the van; empty `ref` = none.
struct AutovendaGtGlobal {
    QString ref;
    QString at_codigo;
    QString d_doc;
    QString inicio_transporte;
    QHash<QString, double> qtd_por_uid;
    QHash<QString, QString> desc_por_uid;
    int carga_armazem_id = 0;
};

Q_DECLARE_METATYPE(Guia)
Q_DECLARE_METATYPE(GuiaLinha)

// "GT A/12": type, blank, series, slash, number.
QString referenciaGuia(const Guia &g);
// The text with every non-digit removed.
QString soDigitos(const QString &texto);
// Reference followed by " · Cód. AT <code>" when the document has one.
QString referenciaGtComCodigoAt(const AutovendaGtGlobal &gt);
// Document without lines from the current row of a query on `guias`.
Guia db_lerGuia(const QSqlQuery &q);
// White space simplified, control characters dropped, cut to n characters.
QString limitarTexto(const QString &texto, int n);
// A Portuguese tax number once the non-digits are removed.
bool nifValido(const QString &nif);
// Completes one requested place from the network's warehouses (or the shop's
// own address); desta tells whether the place belongs to this shop.
void resolverLocalGuia(const QList<ArmazemRede> &armazens, const LocalGuia &pedido, LocalGuia &resolvido,
                       bool &desta);
// The named column of the current row; invalid when the query has no such column.
QVariant valorColuna(const QSqlQuery &q, const char *coluna);
