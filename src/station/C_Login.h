#pragma once
// Login dialogs: the operator proves that he knows a database user's password. The
// check opens a connection of its own to the main connection's server with the user
// and the typed password, and closes it at once: no password file, nothing kept.
#include "C_Filter5.h"

class QLineEdit;

class TCF_Login : public TFilter5 {
    Q_OBJECT
public:
    enum class ResultadoSenha { Confere, NaoConfere, ServidorInacessivel };

    explicit TCF_Login(QWidget* parent = nullptr);

    // Name of the check's connection; a form may give it its own.
    QString Database_Login = QStringLiteral("Database_Login");

    // An empty user or password never connects (and never reaches the server).
    // `motivo` receives the server's or the client's text when the check failed.
    ResultadoSenha VerificaSenha(const QString& usuario, const QString& senha, QString* motivo = nullptr) const;

    // Whether the text of a failed connection means that the server refused the user
    // or the password (true), rather than that it could not be reached or would not
    // serve anybody now (false).
    static bool FalhaDeAutenticacao(const QString& mensagem);

    static inline const QString MensagemSenhaInvalida = QStringLiteral("Senha e usuário não combinam !");
    static inline const QString MensagemServidorInacessivel =
        QStringLiteral("Não foi possível verificar a senha: o servidor do banco de dados não atendeu.");

protected:
    // The password edit: characters shown as "*", input forced to lower case.
    void PreparaSenha(QLineEdit* senha);
};
