/*
 * Builds the common OK/Cancel dialog. The two buttons call virtual slots inside tavro::guarda, so
 * a derived dialog's override runs from the same click. The default slots end the dialog with
 * Accepted or Rejected once the field being edited has let go.
 */
#include "C_Filter5.h"

#include "U_Erro.h"

#include <QToolButton>

TFilter5::TFilter5(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    // The frame comes first because AdicionaBotao puts the buttons in its tool bar.
    m_moldura = tavro::MontarMoldura(this, true);
    m_comportamento = new tavro::ComportamentoForm(this, tavro::ModoEnter::Filtro);
    m_ok = AdicionaBotao(QStringLiteral("SpeedButton2"), QStringLiteral("&OK"));
    m_cancela = AdicionaBotao(QStringLiteral("SpeedButton1"), QStringLiteral("&Cancela"));
    connect(m_ok, &QToolButton::clicked, this, [this] { tavro::guarda([this] { SpeedButton2Click(); }); });
    connect(m_cancela, &QToolButton::clicked, this, [this] { tavro::guarda([this] { SpeedButton1Click(); }); });
}

QToolButton* TFilter5::AdicionaBotao(const QString& nome, const QString& texto, const QString& dica)
{
    return tavro::AdicionaBotao(m_moldura.ToolBar1, nome, texto, dica);
}

void TFilter5::SpeedButton2Click()
{
    if (m_comportamento->SairDoCampoAtual())
        done(QDialog::Accepted);
}

// Cancel is held back just like OK: a field whose exit step fails keeps the dialog open.
void TFilter5::SpeedButton1Click()
{
    if (m_comportamento->SairDoCampoAtual())
        done(QDialog::Rejected);
}
