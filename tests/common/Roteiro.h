#pragma once
// Answers the module's modal prompts by script. Each expected prompt names a text
// it contains (a message box's text, a window's "textoMensagem" property, else the
// window's name; empty = any) and the answer (a button or a dialog result), or an
// action that works the window and returns the result. A prompt nobody expected
// is refused and recorded; check with `verificar()` at the end of the test.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>

namespace tavro::teste {

class Roteiro {
public:
    using Acao = std::function<int(QWidget*)>;
    Roteiro();
    ~Roteiro();
    Roteiro& espera(const QString& trecho, int resposta);
    // The window is named by its objectName or by a text of its prompt.
    Roteiro& espera(const QString& janela, Acao acao);
    // Texts (or window names) of every prompt seen, in order.
    const QStringList& vistos() const { return m_vistos; }
    // Empty when every prompt was expected and every expected prompt came.
    QString verificar() const;

private:
    struct Passo {
        QString trecho;
        int resposta = 0;
        Acao acao;
    };
    std::deque<Passo> m_passos;
    QStringList m_vistos;
    QStringList m_falhas;
};

} // namespace tavro::teste
