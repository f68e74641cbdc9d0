#pragma once
class QWidget;
// Enables or disables the controls of a container, recursively: plain edits become
// read-only or writable, every other input control is enabled or disabled.
void HabilitaControles(QWidget* container, bool habilitar);
