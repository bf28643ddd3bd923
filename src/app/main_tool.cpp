// quored-tool: the command-line companion (no display needed).
int main() { return 0; }
