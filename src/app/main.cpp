// The kestrand executable. It runs in the game folder (the working folder
// holds resource/, the packs and patches).
int main(int, char**) { return 0; }
