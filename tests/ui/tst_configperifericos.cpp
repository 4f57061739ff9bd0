// The peripherals page of the configuration hub on a real shop file: the two
// receipt switches, when the devices tab lists the system's devices, and the
// texts in a new language.
#include "TestSupport.h"
#include "UiTeste.h"

#include "db/DatabaseManager.h"
#include "i18n/I18n.h"
#include "ui/gestao/PaginaConfigPerifericos.h"

#include <QCheckBox>
#include <QListWidget>
#include <QMessageBox>
#include <QTabWidget>
#include <QtTest>

namespace {

QVariant guardado(BdTeste &b, const char *chave)
{
    return b.valor(QStringLiteral("SELECT valor FROM config WHERE chave = '%1'").arg(QLatin1String(chave)));
}

FonteImpressoras fonteContada(int *chamadas)
{
    return [chamadas]() {
        ++*chamadas;
        return QList<ImpressoraInstalada>{{QStringLiteral("Balcao"), true}};
    };
}

} // namespace

class TstConfigPerifericos : public QObject {
    Q_OBJECT
private slots:
    void interruptoresLidos_data();
    void interruptoresLidos();
    void interruptorGravaNaHora();
    void interruptorFalhadoVoltaAtras();
    void dispositivosSoAoMostrar();
    void retraduz();
};

void TstConfigPerifericos::interruptoresLidos_data()
{
    QTest::addColumn<QVariant>("direta");
    QTest::addColumn<QVariant>("previsualizar");
    QTest::addColumn<bool>("diretaMarcada");
    QTest::addColumn<bool>("previsualizarMarcada");
    QTest::newRow("ausentes") << QVariant() << QVariant() << false << true;
    QTest::newRow("1 e 0") << QVariant("1") << QVariant("0") << true << false;
    QTest::newRow("espaco antes do 1") << QVariant(" 1") << QVariant(" 1") << false << false;
}

void TstConfigPerifericos::interruptoresLidos()
{
    QFETCH(QVariant, direta);
    QFETCH(QVariant, previsualizar);
    QFETCH(bool, diretaMarcada);
    QFETCH(bool, previsualizarMarcada);
    BdTeste b;
    QVERIFY(b.exec("DELETE FROM config WHERE chave LIKE 'receipt_%'"));
    if (direta.isValid())
        QVERIFY(b.db().configSet("receipt_impressao_direta", direta.toString()));
    if (previsualizar.isValid())
        QVERIFY(b.db().configSet("receipt_mostrar_previsualizacao", previsualizar.toString()));
    int chamadas = 0;
    PaginaConfigPerifericos p(&b.db(), fonteContada(&chamadas));
    QCOMPARE(p.chkImpressaoDireta()->isChecked(), diretaMarcada);
    QCOMPARE(p.chkPrevisualizacao()->isChecked(), previsualizarMarcada);
    // Building wrote nothing.
    QCOMPARE(guardado(b, "receipt_impressao_direta"), direta.isValid() ? direta : QVariant());
    QCOMPARE(guardado(b, "receipt_mostrar_previsualizacao"), previsualizar.isValid() ? previsualizar : QVariant());
}

void TstConfigPerifericos::interruptorGravaNaHora()
{
    BdTeste b;
    int chamadas = 0;
    {
        PaginaConfigPerifericos p(&b.db(), fonteContada(&chamadas));
        p.chkImpressaoDireta()->click();
        QCOMPARE(guardado(b, "receipt_impressao_direta").toString(), QStringLiteral("1"));
        p.chkPrevisualizacao()->click();
        QCOMPARE(guardado(b, "receipt_mostrar_previsualizacao").toString(), QStringLiteral("0"));
    }
    PaginaConfigPerifericos p(&b.db(), fonteContada(&chamadas));
    QVERIFY(p.chkImpressaoDireta()->isChecked());
    QVERIFY(!p.chkPrevisualizacao()->isChecked());
}

void TstConfigPerifericos::interruptorFalhadoVoltaAtras()
{
    BdTeste b;
    QVERIFY(b.exec("DELETE FROM config WHERE chave = 'receipt_impressao_direta'"));
    QVERIFY(b.exec("CREATE TRIGGER recusa BEFORE INSERT ON config WHEN NEW.chave = 'receipt_impressao_direta' "
                   "BEGIN SELECT RAISE(ABORT, 'recusado'); END"));
    int chamadas = 0;
    PaginaConfigPerifericos p(&b.db(), fonteContada(&chamadas));
    QuandoModal<QMessageBox> aviso([](QMessageBox *m) { m->accept(); });
    p.chkImpressaoDireta()->click();
    QCOMPARE(aviso.vistos, 1);
    QVERIFY(!p.chkImpressaoDireta()->isChecked());
    QCOMPARE(guardado(b, "receipt_impressao_direta"), QVariant());
}

void TstConfigPerifericos::dispositivosSoAoMostrar()
{
    BdTeste b;
    int chamadas = 0;
    PaginaConfigPerifericos p(&b.db(), fonteContada(&chamadas));
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QCOMPARE(chamadas, 0);
    p.abas()->setCurrentIndex(1);
    QTRY_COMPARE(chamadas, 1);
    QCOMPARE(p.dispositivos()->listaImpressoras()->count(), 1);
    // Shown again: not listed again.
    p.abas()->setCurrentIndex(0);
    p.abas()->setCurrentIndex(1);
    QCOMPARE(chamadas, 1);
}

void TstConfigPerifericos::retraduz()
{
    BdTeste b;
    int chamadas = 0;
    PaginaConfigPerifericos p(&b.db(), fonteContada(&chamadas));
    p.abas()->setCurrentIndex(3);
    I18n::definirIdiomaGlobal(&b.db(), QStringLiteral("en"));
    p.retraduzir();
    const QString balancas = p.abas()->tabText(3);
    const QString direta = p.chkImpressaoDireta()->text();
    I18n::definirIdiomaGlobal(&b.db(), QStringLiteral("pt"));
    QCOMPARE(balancas, I18n::tabelaEn().value("gestao.config_tab_balancas"));
    QCOMPARE(direta, I18n::tabelaEn().value("gestao.config_impressao_direta_toggle"));
    QCOMPARE(p.abas()->currentIndex(), 3);
    QCOMPARE(p.abas()->count(), 4);
}

QTEST_MAIN(TstConfigPerifericos)
#include "tst_configperifericos.moc"
