/* Draws the nine 36x36 aircraft icons of the KML map, nose up (the map turns each icon to the
 * aircraft's heading). Run by hand when the artwork changes; the PNGs are committed:
 *
 *   cc -O2 -o /tmp/generate resources/icons/generate.c $(pkg-config --cflags --libs cairo)
 *   /tmp/generate resources/icons
 */
#include <cairo.h>
#include <stdio.h>
#include <string.h>

#define SIZE 36

typedef void (*Shape)(cairo_t*);

/* A symmetric outline: the right half as x,y pairs from the nose to the tail, mirrored. */
static void mirrored(cairo_t* cr, const double* points, int count) {
  cairo_move_to(cr, 18.0 + points[0], points[1]);
  for (int i = 1; i < count; ++i) cairo_line_to(cr, 18.0 + points[2 * i], points[2 * i + 1]);
  for (int i = count - 1; i >= 0; --i) cairo_line_to(cr, 18.0 - points[2 * i], points[2 * i + 1]);
  cairo_close_path(cr);
}

static void small(cairo_t* cr) { /* single-engine light aircraft: straight high wing */
  static const double p[] = {0, 4, 1.5, 6, 1.5, 12, 15, 12, 15, 16, 1.5, 16, 1, 26, 6, 27, 6, 30, 0.5, 31};
  mirrored(cr, p, 10);
}

static void medium(cairo_t* cr) { /* narrow-body twin jet */
  static const double p[] = {0, 2, 2, 5, 2, 13, 16, 21, 16, 23, 2, 19, 1.5, 28, 7, 32, 7, 34, 0.5, 33};
  mirrored(cr, p, 10);
}

static void big(cairo_t* cr) { /* wide-body twin jet: longer, wider fuselage */
  static const double p[] = {0, 0.5, 3, 4, 3, 12, 17, 20, 17, 23, 3, 18, 2, 29, 8, 32, 8, 35, 0.5, 34};
  mirrored(cr, p, 10);
}

static void jumbo(cairo_t* cr) { /* four engines: pods on the wings */
  big(cr);
  for (int side = -1; side <= 1; side += 2) {
    cairo_rectangle(cr, 18 + side * 7 - 1.2, 14.5, 2.4, 4.5);
    cairo_rectangle(cr, 18 + side * 12 - 1.2, 17.5, 2.4, 4.5);
  }
}

static void bizjet(cairo_t* cr) { /* business jet: swept wing, engines at the tail */
  static const double p[] = {0, 3, 1.6, 6, 1.6, 14, 13, 21, 13, 23, 1.6, 20, 1.6, 24, 4.5, 24, 4.5, 28,
                             1.4, 28, 1.2, 30, 7, 33, 7, 34, 0.5, 34};
  mirrored(cr, p, 14);
}

static void heli(cairo_t* cr) { /* helicopter: cabin, tail boom and a two-blade rotor */
  cairo_arc(cr, 18, 14, 5.5, 0, 6.2832);
  cairo_new_sub_path(cr);
  cairo_rectangle(cr, 17, 18, 2, 14);
  cairo_rectangle(cr, 13.5, 30, 9, 2);
  cairo_move_to(cr, 4, 5);
  cairo_line_to(cr, 32, 23);
  cairo_line_to(cr, 31, 24.5);
  cairo_line_to(cr, 3, 6.5);
  cairo_close_path(cr);
  cairo_move_to(cr, 32, 5);
  cairo_line_to(cr, 4, 23);
  cairo_line_to(cr, 5, 24.5);
  cairo_line_to(cr, 33, 6.5);
  cairo_close_path(cr);
}

static void turboprop(cairo_t* cr) { /* twin turboprop: straight wing, engine nacelles ahead of it */
  static const double p[] = {0, 3, 1.8, 6, 1.8, 13, 16, 13, 16, 17, 1.8, 17, 1.3, 28, 7, 29, 7, 32, 0.5, 33};
  mirrored(cr, p, 10);
  for (int side = -1; side <= 1; side += 2) cairo_rectangle(cr, 18 + side * 6.5 - 1.3, 9, 2.6, 6);
}

static void fighter(cairo_t* cr) { /* fighter: delta wing */
  static const double p[] = {0, 1, 1.5, 6, 2, 14, 14, 26, 14, 28, 2.5, 27, 5, 32, 5, 34, 0.5, 33};
  mirrored(cr, p, 9);
}

static void generic(cairo_t* cr) { /* unknown type: a plain arrow-like aircraft */
  static const double p[] = {0, 3, 1.8, 7, 1.8, 14, 14, 20, 14, 22.5, 1.8, 19, 1.4, 27, 6, 30, 6, 32, 0.5, 32};
  mirrored(cr, p, 10);
}

static int draw(const char* directory, const char* name, Shape shape) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, SIZE, SIZE);
  cairo_t* cr = cairo_create(surface);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  shape(cr);
  cairo_set_source_rgb(cr, 1.0, 0.85, 0.1);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  cairo_set_line_width(cr, 1.0);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", directory, name);
  cairo_status_t status = cairo_surface_write_to_png(surface, path);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    fprintf(stderr, "%s: %s\n", path, cairo_status_to_string(status));
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  const char* directory = argc > 1 ? argv[1] : ".";
  struct {
    const char* name;
    Shape shape;
  } icons[] = {{"s-36.png", small},   {"m2-36.png", medium},   {"b2-36.png", big},
               {"a4-36.png", jumbo},  {"t2-36.png", bizjet},   {"h-36.png", heli},
               {"p-36.png", turboprop}, {"f-36.png", fighter}, {"d-36.png", generic}};
  int failed = 0;
  for (size_t i = 0; i < sizeof icons / sizeof icons[0]; ++i) failed |= draw(directory, icons[i].name, icons[i].shape);
  return failed;
}
