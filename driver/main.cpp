#include <iostream>

int main() {
    std::cout << "Quellvar ver 1.0.1" << std::endl;
    return 0;
}
