import {expect, test} from "vitest"
import {looksLikeAsciiArt} from "../../../web/src/markdown"

const lines = (drawn: number, plain: number) => [...Array(drawn).fill("│ x │"), ...Array(plain).fill("text")].join("\n")

test.for([
  {name: "one drawn line alone", text: "┌──┐", art: false},
  {name: "two drawn lines", text: lines(2, 0), art: true},
  {name: "one drawn line among two", text: lines(1, 1), art: false},
  {name: "2 of 5 reach ⌈0.4 × 5⌉", text: lines(2, 3), art: true},
  {name: "3 of 8 miss ⌈0.4 × 8⌉ = 4", text: lines(3, 5), art: false},
  {name: "4 of 8 reach it", text: lines(4, 4), art: true},
  {name: "blank lines are not counted", text: "┌┐\n\n   \n└┘", art: true},
  {name: "blank lines do not make up the count", text: "┌┐\n\n\n", art: false},
  {name: "each of the double and heavy sets counts", text: "╔═╗ ┃\n╚╬╝ ━", art: true},
  {name: "other line characters do not", text: "+--+\n|  |\n+--+", art: false},
  {name: "light arcs are not in the set", text: "╭──\n╰", art: false},
])("$name", ({text, art}) => {
  expect(looksLikeAsciiArt(text)).toBe(art)
})
