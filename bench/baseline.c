/* The same lesson written with C stdio: the start-up cost to compare
 * array_demo with. It prints the same text and flushes at the same points,
 * so it makes the same 17 writes. Built only by bench/startup.sh. */
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>

int main(void)
{
    printf("Working With Arrays Part 2\n\n");

    int32_t myArray[5] = {4, 67, 24, 265, 231};

    printf("Here we display address of each element by using reference to elements in myArray: \n\n");
    for (int k = 0; k < 5; k++) {
        printf("&myArray[%d] = %p\n", k, (void*)&myArray[k]);
        fflush(stdout);
    }

    int32_t* ptr = &myArray[0];

    printf("\nHere we display address using pointers: \n");
    fflush(stdout);
    for (int k = 0; k < 5; k++) {
        printf("ptr + %d = %p\n", k, (void*)(ptr + k));
        fflush(stdout);
    }

    printf("\nNow let's view the data in each element: \n");
    fflush(stdout);
    for (int k = 0; k < 5; k++) {
        printf("myArray[%d] = %" PRId32 "\n", k, myArray[k]);
        fflush(stdout);
    }
    return 0;
}
