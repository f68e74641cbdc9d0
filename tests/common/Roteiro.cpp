/*
 * Answers modal prompts from a queue of expected steps: the constructor hands the modal layer a
 * callback that takes the front step for each prompt, and the destructor replaces it with an empty
 * one because it captures this. A mismatch is recorded and still uses up its step; verificar()
 * adds the steps left over.
 */
#include "Roteiro.h"

#include "Modal.h"

#include <QMessageBox>
#include <QTest>

namespace tavro::teste {

Roteiro::Roteiro()
{
    tavro::modal::definirRoteiro([this](QWidget* janela, const QString& texto) -> int {
        const QString proprio = janela->property("textoMensagem").toString();
        const QString visto = !texto.isEmpty() ? texto : !proprio.isEmpty() ? proprio : janela->objectName();
        janela->activateWindow();
        (void)QTest::qWaitForWindowActive(janela, 1000);
        m_vistos << visto;
        if (m_passos.empty()) {
            m_falhas << QStringLiteral("unexpected prompt: ") + visto;
            return texto.isEmpty() ? 0 : int(QMessageBox::Cancel);
        }
        // Copied and popped before it runs: an action may open another prompt, which re-enters
        // this callback and must find the next step in front.
        Passo p = m_passos.front();
        m_passos.pop_front();
        if (p.acao) {
            if (janela->objectName() != p.trecho && !visto.contains(p.trecho))
                m_falhas << QStringLiteral("expected window %1, got %2").arg(p.trecho, visto);
            return p.acao(janela);
        }
        if (!p.trecho.isEmpty() && !visto.contains(p.trecho))
            m_falhas << QStringLiteral("expected a prompt with \"%1\", got \"%2\"").arg(p.trecho, visto);
        return p.resposta;
    });
}

Roteiro::~Roteiro()
{
    tavro::modal::definirRoteiro({});
}

Roteiro& Roteiro::espera(const QString& trecho, int resposta)
{
    m_passos.push_back({trecho, resposta, {}});
    return *this;
}

Roteiro& Roteiro::espera(const QString& objectName, Acao acao)
{
    m_passos.push_back({objectName, 0, std::move(acao)});
    return *this;
}

QString Roteiro::verificar() const
{
    QStringList f = m_falhas;
    for (const Passo& p : m_passos)
        f << QStringLiteral("expected prompt did not come: ") + p.trecho;
    return f.join(QLatin1Char('\n'));
}

} // namespace tavro::teste
