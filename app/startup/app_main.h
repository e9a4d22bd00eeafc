#pragma once

// Starts the application: called by the module's entry point once the Qt application exists.
void appMain();
