#pragma once
// OK/Cancel dialogs: tool-bar buttons SpeedButton2 "&OK" and SpeedButton1 "&Cancela";
// both first run the exit step of the field being edited.
#include "C_Global_Form5.h"

class TFilter5 : public QDialog {
    Q_OBJECT
public:
    explicit TFilter5(QWidget* parent = nullptr);

    QToolBar* ToolBar1() const { return m_moldura.ToolBar1; }
    QWidget* Conteudo() const { return m_moldura.Conteudo; }
    QToolButton* SpeedButton2() const { return m_ok; }
    QToolButton* SpeedButton1() const { return m_cancela; }
    QToolButton* AdicionaBotao(const QString& nome, const QString& texto, const QString& dica = {});
    void RegistraSaida(QWidget* campo, std::function<void()> passo)
    {
        m_comportamento->RegistraSaida(campo, std::move(passo));
    }

public slots:
    virtual void SpeedButton2Click();
    virtual void SpeedButton1Click();

protected:
    // Runs the exit step of the field being edited; false when it refused.
    bool SairDoCampoAtual() { return m_comportamento->SairDoCampoAtual(); }

    template <typename Ui> void MontarTela(Ui* ui) { tavro::AplicarTela(this, m_moldura, ui); }

private:
    tavro::Moldura m_moldura;
    tavro::ComportamentoForm* m_comportamento;
    QToolButton* m_ok;
    QToolButton* m_cancela;
};
