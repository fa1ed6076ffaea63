#pragma once

#include <QWidget>

class AuthController;

// The signed-in content until the shell is built: who is signed in and a way to sign out.
class SignedInFrame : public QWidget
{
    Q_OBJECT
public:
    explicit SignedInFrame(AuthController* auth, QWidget* parent = nullptr);
};
