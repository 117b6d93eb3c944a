// Includes one header the target may reach, then one it may not: the build must stop at
// the second. The first shows the include roots are there at all.
#include STORY_ALLOWED_HEADER
#include STORY_FORBIDDEN_HEADER
