/*
 * Adds one to five numbers through a moving pointer, then prints 5.
 */
#include <cstdint>
#include <iostream>

int main()
{
    std::int32_t myArray[5] = {4, 67, 24, 265, 231};
    for (std::int32_t* p = myArray; p != myArray + 5; ++p) {
        *p += 1;
    }
    std::cout << myArray[0] << "\n";
    return 0;
}
