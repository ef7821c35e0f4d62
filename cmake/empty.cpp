// Keeps the engine library non-empty while its folders fill up.
