// The tracker program; it answers nothing yet.
int main() { return 0; }
