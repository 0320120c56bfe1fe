// The host: serves one call per run and ends with an exit code that tells the
// batch file around it why.
int main() { return 0; }
