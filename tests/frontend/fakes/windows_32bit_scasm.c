/* A 32-bit Windows assembler that writes nothing: what Wine without its
   32-bit part never even starts. Built with MinGW-w64's i686 compiler. */
int main(void)
{
	return 1;
}
