/*
 * The example firmware shipped with the programmer: an LED blinker for the ATmega8.
 *
 * An LED with a series resistor from PB0 (pin 14) to ground blinks once a second.
 * The chip runs on its internal 1 MHz RC oscillator, as it leaves the factory, so no
 * fuse needs changing.
 *
 * blink.hex beside this file was built from it with
 *     avr-gcc -mmcu=atmega8 -DF_CPU=1000000UL -Os -o blink.elf blink.c
 *     avr-objcopy -O ihex -R .eeprom blink.elf blink.hex
 * The build of the suite uses the committed blink.hex and needs no AVR compiler.
 */
#include <avr/io.h>
#include <util/delay.h>

int main(void) {
    DDRB |= _BV(DDB0);
    for (;;) {
        PORTB ^= _BV(PORTB0);
        _delay_ms(500);
    }
}
