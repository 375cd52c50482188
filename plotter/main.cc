// placeholder until the plotter spine lands
int main() { return 1; }
