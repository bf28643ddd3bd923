// quored: the editor's entry point (filled in with the application shell).
int main() { return 0; }
