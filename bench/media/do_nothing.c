/* The floor of a program's start: exec, the C library and exit. bench_startup's baseline. */
int main(void) {
    return 0;
}
