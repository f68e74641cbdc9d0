#pragma once
// The success and error sounds. The files Ok.wav and Erro.wav are looked up in the
// sound folder (setting module/sound_folder, default: the settings file's folder)
// and played by the command of module/sound_command (default "aplay -q"); without
// the file or the player the system beep sounds.
#include <QString>
#include <QStringList>

namespace tavro::som {

void ok();
void erro();
// Plays one file of the sound folder (or beeps); returns what was done:
// the file's path, or "beep".
QString tocar(const QString& arquivo);
QString pasta();

// What the last sounds were, newest last (kept for tests and diagnostics, at most 50).
QStringList historico();
void limparHistorico();

} // namespace tavro::som
