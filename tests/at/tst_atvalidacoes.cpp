/*
 * Table-driven checks of the validators that run on series data. Each _data method lists inputs
 * with the message expected, where an empty string means accepted, and the method of the same name
 * runs once per row. The validators return a single message, so a row that breaks two rules also
 * fixes which rule is tested first. Limits are covered from both sides, with the last accepted
 * value and the first refused one.
 */
#include "at/ATSeriesWebService.h"
#include "i18n/I18n.h"

#include <QDate>
#include <QtTest>

// Field checks of the series operations: each row breaks one rule (or none).
class TstAtValidacoes : public QObject {
    Q_OBJECT

    static QString hoje() { return QDate::currentDate().toString(Qt::ISODate); }
    // Expected messages are built from the same I18n keys and variables, so the rows hold whatever
    // the wording of the translation. A wrong key or a wrong variable still makes a row fail.
    static QString t(const char *k, const QVariantMap &v = {}) { return I18n::t(QString::fromLatin1(k), v); }

private slots:
    void classeDocPara_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("classe");
        QTest::newRow("FT") << "FT" << "SI";
        // The type is trimmed and put in upper case before the lookup, unlike the fields in
        // registar_data(), where lower case is refused.
        QTest::newRow("minusculas com espacos") << "  gt " << "MG";
        QTest::newRow("CM") << "CM" << "WD";
        QTest::newRow("RG") << "RG" << "PY";
        // An unknown type gives an empty class, not an error.
        QTest::newRow("fora da tabela") << "XX" << "";
        QTest::newRow("vazio") << "" << "";
    }
    void classeDocPara()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, classe);
        QCOMPARE(ATSeriesWebService::classeDocPara(tipo), classe);
    }

    void identificador_data()
    {
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("erro");
        // The limit is 35 characters, so these two strings lie on either side of it.
        const QString s35(35, 'B'), s36(36, 'B');
        QTest::newRow("35 caracteres") << s35 << "";
        QTest::newRow("36 caracteres") << s36 << t("fis.at_ws_val_serie_longa", {{"serie", s36}});
        // Forty spaces break both the length and the character rule; the message expected shows
        // that length is tested first.
        QTest::newRow("longa e com espacos") << QString(40, ' ') << t("fis.at_ws_val_serie_longa", {{"serie", QString(40, ' ')}});
        QTest::newRow("vazia") << "" << t("fis.at_ws_val_serie_vazia");
        // Dot, underscore and hyphen may stand singly between letters or digits. The next rows
        // show that they may not be doubled, nor open or close the name.
        QTest::newRow("separadores simples") << "B1.c_2-D" << "";
        QTest::newRow("dois separadores") << "B1..2" << t("fis.at_ws_val_serie_caracteres", {{"serie", "B1..2"}});
        QTest::newRow("separador no fim") << "B1-" << t("fis.at_ws_val_serie_caracteres", {{"serie", "B1-"}});
        QTest::newRow("separador no inicio") << "_B1" << t("fis.at_ws_val_serie_caracteres", {{"serie", "_B1"}});
        QTest::newRow("espaco") << "B 1" << t("fis.at_ws_val_serie_caracteres", {{"serie", "B 1"}});
        QTest::newRow("acento") << "SÉRIE" << t("fis.at_ws_val_serie_caracteres", {{"serie", "SÉRIE"}});
        // The prefix is refused in any mix of case tried here, and the message quotes the name as
        // typed. Further inside the name, as in "BAT", the same letters are allowed.
        QTest::newRow("AT") << "AT2026" << t("fis.at_ws_val_serie_at", {{"serie", "AT2026"}});
        QTest::newRow("aT") << "aT2026" << t("fis.at_ws_val_serie_at", {{"serie", "aT2026"}});
        QTest::newRow("AT mais adiante") << "BAT" << "";
    }
    void identificador()
    {
        QFETCH(QString, serie);
        QFETCH(QString, erro);
        QCOMPARE(ATSeriesWebService::validarIdentificadorSerie(serie), erro);
    }

    // The first row is valid, and the others mostly change one field of it, so the message can
    // only come from that field. Codes are compared exactly: "n", "si" and "pi" are refused where
    // "N", "SI" and "PI" pass.
    void registar_data()
    {
        QTest::addColumn<QStringList>("campos"); // serie, tipoSerie, classe, tipo, data, meio
        QTest::addColumn<qint64>("numInicial");
        QTest::addColumn<int>("numCert");
        QTest::addColumn<QString>("erro");
        // Dates near the limit are worked out at run time, because a fixed date would slip into
        // the past and change the message expected.
        const QString h = hoje();
        QTest::newRow("valido hoje") << QStringList{"A1", "N", "SI", "FT", h, "PI"} << qint64(1) << 0 << "";
        QTest::newRow("tipo de serie") << QStringList{"A1", "n", "SI", "FT", h, "PI"} << qint64(1) << 0 << t("fis.at_ws_val_tipo_serie");
        QTest::newRow("classe minuscula") << QStringList{"A1", "N", "si", "FT", h, "PI"} << qint64(1) << 0 << t("fis.at_ws_val_classe_doc", {{"classe", "si"}});
        // Both codes are valid alone, but FT belongs to class SI, as classeDocPara_data() shows,
        // so the pair is refused.
        QTest::newRow("FT com MG") << QStringList{"A1", "N", "MG", "FT", h, "PI"} << qint64(1) << 0 << t("fis.at_ws_val_tipo_doc", {{"tipo", "FT"}, {"classe", "MG"}});
        QTest::newRow("numero inicial 0") << QStringList{"A1", "N", "SI", "FT", h, "PI"} << qint64(0) << 0 << t("fis.at_ws_val_num_inicial");
        QTest::newRow("dia inexistente") << QStringList{"A1", "N", "SI", "FT", "2031-02-30", "PI"} << qint64(1) << 0 << t("fis.at_ws_val_data");
        // The date must have the full form with leading zeros; "2031-2-3" names a real day and is
        // still refused.
        QTest::newRow("data sem zeros") << QStringList{"A1", "N", "SI", "FT", "2031-2-3", "PI"} << qint64(1) << 0 << t("fis.at_ws_val_data");
        // Today is accepted and yesterday is not, with a message different from that of a
        // malformed date.
        QTest::newRow("ontem") << QStringList{"A1", "N", "SI", "FT", QDate::currentDate().addDays(-1).toString(Qt::ISODate), "PI"} << qint64(1) << 0 << t("fis.at_ws_val_data_passado");
        // The certificate number may run from 0 to 9999; the rows with 0, 10000 and -1 cover the
        // other sides of that range.
        QTest::newRow("certificado 9999") << QStringList{"A1", "N", "SI", "FT", h, "OM"} << qint64(1) << 9999 << "";
        QTest::newRow("certificado 10000") << QStringList{"A1", "N", "SI", "FT", h, "PI"} << qint64(1) << 10000 << t("fis.at_ws_val_num_cert");
        QTest::newRow("certificado -1") << QStringList{"A1", "N", "SI", "FT", h, "PI"} << qint64(1) << -1 << t("fis.at_ws_val_num_cert");
        QTest::newRow("meio") << QStringList{"A1", "N", "SI", "FT", h, "pi"} << qint64(1) << 0 << t("fis.at_ws_val_meio");
    }
    void registar()
    {
        QFETCH(QStringList, campos);
        QFETCH(qint64, numInicial);
        QFETCH(int, numCert);
        QFETCH(QString, erro);
        // The arguments do not follow the order of the list: the two numbers are slotted in around
        // the date, campos[4].
        QCOMPARE(validarRegistarSerie(campos[0], campos[1], campos[2], campos[3], numInicial, campos[4], numCert, campos[5]),
                 erro);
    }

    // Both operations share the rules for series and code, hence two expected columns that agree
    // in every row. The code must have 8 to 16 letters or digits: 7 and 17 characters fail, 8 and
    // 16 pass.
    void finalizarAnular_data()
    {
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("erroFinalizar");
        QTest::addColumn<QString>("erroAnular");
        // The naming rules of validarIdentificadorSerie() do not apply here: it would refuse this
        // name, but closing or cancelling a series accepts it.
        QTest::newRow("serie com AT e espaco aceite") << "AT 1" << "ABCD1234" << "" << "";
        QTest::newRow("serie vazia") << "" << "ABCD1234" << t("fis.at_ws_val_serie_vazia") << t("fis.at_ws_val_serie_vazia");
        QTest::newRow("codigo de 7") << "A" << "ABCD123" << t("fis.at_ws_val_cod_validacao", {{"codigo", "ABCD123"}}) << t("fis.at_ws_val_cod_validacao", {{"codigo", "ABCD123"}});
        QTest::newRow("codigo de 16") << "A" << "ABCD1234ABCD1234" << "" << "";
        QTest::newRow("codigo de 17") << "A" << "ABCD1234ABCD12345" << t("fis.at_ws_val_cod_validacao", {{"codigo", "ABCD1234ABCD12345"}}) << t("fis.at_ws_val_cod_validacao", {{"codigo", "ABCD1234ABCD12345"}});
        QTest::newRow("codigo com hifen") << "A" << "ABCD-1234" << t("fis.at_ws_val_cod_validacao", {{"codigo", "ABCD-1234"}}) << t("fis.at_ws_val_cod_validacao", {{"codigo", "ABCD-1234"}});
        // The code is not trimmed first, and the message quotes it with its space.
        QTest::newRow("codigo com espacos a volta") << "A" << " ABCD1234" << t("fis.at_ws_val_cod_validacao", {{"codigo", " ABCD1234"}}) << t("fis.at_ws_val_cod_validacao", {{"codigo", " ABCD1234"}});
    }
    void finalizarAnular()
    {
        QFETCH(QString, serie);
        QFETCH(QString, codigo);
        QFETCH(QString, erroFinalizar);
        QFETCH(QString, erroAnular);
        QCOMPARE(validarFinalizarSerie(serie, "SI", "FT", codigo, 1, QString()), erroFinalizar);
        QCOMPARE(validarAnularSerie(serie, "SI", "FT", codigo, "ER", true), erroAnular);
        // These two checks do not depend on the row and simply repeat with each one. The last
        // sequence number must be at least 1, and a text of 4000 characters is accepted.
        QCOMPARE(validarFinalizarSerie("A", "SI", "FT", "ABCD1234", 0, QString()), t("fis.at_ws_val_seq_ultimo"));
        QCOMPARE(validarFinalizarSerie("A", "SI", "FT", "ABCD1234", 1, QString(4000, 'j')), QString());
    }

    // Every field of the query is optional, so a rule applies only to a field that is filled in.
    void consultar_data()
    {
        QTest::addColumn<QStringList>("f"); // serie tipoSerie classe tipo cod de ate estado meio
        QTest::addColumn<QString>("erro");
        // Nine empty strings, one for each field that consultar() reads by index; a shorter list
        // would go out of range.
        QTest::newRow("vazio") << QStringList(9) << "";
        // A type may come without its class as long as the table knows it. The next row shows an
        // unknown one refused, with the class left empty in the message.
        QTest::newRow("FT sem classe") << QStringList{"", "", "", "FT", "", "", "", "", ""} << "";
        QTest::newRow("tipo fora da tabela sem classe") << QStringList{"", "", "", "ZZ", "", "", "", "", ""}
                                                         << t("fis.at_ws_val_tipo_doc", {{"tipo", "ZZ"}, {"classe", ""}});
        QTest::newRow("tipo e classe desencontrados") << QStringList{"", "", "MG", "FT", "", "", "", "", ""}
                                                       << t("fis.at_ws_val_tipo_doc", {{"tipo", "FT"}, {"classe", "MG"}});
        // Each date is checked by itself; a start later than the end is not an error here.
        QTest::newRow("datas fora de ordem") << QStringList{"", "", "", "", "", "2030-01-02", "2020-01-01", "", ""} << "";
        QTest::newRow("data ate invalida") << QStringList{"", "", "", "", "", "", "2020-13-01", "", ""} << t("fis.at_ws_val_data");
        // As with closing a series, the naming rules are not applied to a search.
        QTest::newRow("serie com AT aceite") << QStringList{"AT x", "", "", "", "", "", "", "", ""} << "";
        QTest::newRow("codigo curto") << QStringList{"", "", "", "", "ABC", "", "", "", ""} << t("fis.at_ws_val_cod_validacao", {{"codigo", "ABC"}});
        QTest::newRow("meio") << QStringList{"", "", "", "", "", "", "", "", "XX"} << t("fis.at_ws_val_meio");
    }
    void consultar()
    {
        QFETCH(QStringList, f);
        QFETCH(QString, erro);
        FiltroSeriesAT filtro;
        // The positions must match the column order noted in consultar_data(), because the list
        // carries no field names and a swap would go unnoticed by the compiler.
        filtro.serie = f[0];
        filtro.tipoSerie = f[1];
        filtro.classeDoc = f[2];
        filtro.tipoDoc = f[3];
        filtro.codValidacaoSerie = f[4];
        filtro.dataRegistoDe = f[5];
        filtro.dataRegistoAte = f[6];
        filtro.estado = f[7];
        filtro.meioProcessamento = f[8];
        QCOMPARE(validarConsultarSeries(filtro), erro);
    }
};

QTEST_MAIN(TstAtValidacoes)
#include "tst_atvalidacoes.moc"
