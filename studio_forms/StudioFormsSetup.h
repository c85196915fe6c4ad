#pragma once

// Hands the studio's routers the factories of the AI forms and the job list.
// The shell calls it once at start-up.
void installStudioForms();
