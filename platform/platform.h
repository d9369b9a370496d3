#pragma once

// Phones and tablets take other paths than desktops (secure store, push messages, the account
// screen). A desktop build is never mobile unless a test asks for the phone paths.
[[nodiscard]] bool isMobile();
void setMobileForTests(bool mobile);

// How many recently used codes the symbol entry offers: 5 on phones, 15 on desktops.
[[nodiscard]] int MAXSYMS();
