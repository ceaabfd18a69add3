/*
 * Doubles five numbers in place through a pointer, then prints the first, 8.
 */
#include <cstdint>
#include <iostream>

void twice(std::int32_t* p, int n)
{
    for (int i = 0; i < n; i++) {
        p[i] = 2 * p[i];
    }
}

int main()
{
    std::int32_t myArray[5] = {4, 67, 24, 265, 231};
    twice(myArray, 5);
    std::cout << myArray[0] << "\n";
    return 0;
}
