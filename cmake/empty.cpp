// Keeps the engine library non-empty while plug-ins are added.
